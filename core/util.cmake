# Utility units: numbers, packed dates, strings, CRC-32, environment access, shared libraries.
