# / Name: Blank Mark
# / Type: DRS
