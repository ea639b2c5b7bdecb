# modelreg units
