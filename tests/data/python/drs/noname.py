#/ Description: a script without a name
#/ Type: DRS
