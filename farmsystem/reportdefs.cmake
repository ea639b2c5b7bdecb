# Issues, analyses, report definitions and their enumerations (added to vdn_farmsystem).
