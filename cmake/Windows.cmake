# Windows resources and packages.
