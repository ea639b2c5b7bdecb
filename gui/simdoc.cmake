# Simulation documents, factors and treatments, runs, per-user settings.
