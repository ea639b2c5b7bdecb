# xml units
