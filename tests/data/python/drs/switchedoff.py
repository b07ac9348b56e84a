#/ Name: Switched Off
#/ Type: DRS
