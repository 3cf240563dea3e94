# shellcheck shell=bash
# A private D-Bus session bus and accessibility bus (at-spi-bus-launcher,
# which starts the AT-SPI registry on that bus) for a test on its own X
# server: sourced after tests/ui/x11_session.sh by the screen reader tests.

: "${work:?the sourcing script sets work to an empty directory of its own}"

bus_pid=
launcher_pid=

# Whether the launcher holds its name on the session bus: asked without
# starting it, as a question to org.a11y.Bus would have the session bus start
# a second launcher, and one of the two then ends.
launcher_named() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}

accessibility_bus() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    2>/dev/null | grep -q 'string "unix:'
}

start_accessibility_buses() {
  : >"$work/bus"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" \
    </dev/null >"$work/dbus.log" 2>&1 &
  bus_pid=$!
  watch "$bus_pid" "the session bus"
  retry 1200 line_written "$work/bus" || fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS

  /usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$work/at-spi.log" 2>&1 &
  launcher_pid=$!
  watch "$launcher_pid" "the accessibility bus"
  retry 1200 launcher_named || fail "the accessibility bus launcher did not start"
  retry 1200 accessibility_bus || fail "the accessibility bus did not start"
}

# The accessibility bus first, then the session bus.
end_accessibility_buses() {
  unwatch "$launcher_pid"
  unwatch "$bus_pid"
  end_processes "$launcher_pid" "$bus_pid"
  launcher_pid=
  bus_pid=
}
