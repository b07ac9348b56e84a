#/ Name: Other Kind
#/ Type: QAQC
