# The weather, property and livestock objects and their rules (added to vdn_farmsystem).
