#/ Name: PyExport
#/ Type: Exporter
