#/ Name: Lower Type
#/ Type: drs
