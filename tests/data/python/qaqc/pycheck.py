#/ Name: PyCheck
#/ Type: QAQC
