# Supplements, feeding, hay-cutting and shearing rules, costs and prices (added to vdn_farmsystem).
