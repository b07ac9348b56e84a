#/ Name: Two Types
#/ Type: DRS
#/ Type: QAQC
#/ Version: 9.9
