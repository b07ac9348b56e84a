#/ Name: PyImport
#/ Type: Importer
