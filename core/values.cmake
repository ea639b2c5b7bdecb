# values units
