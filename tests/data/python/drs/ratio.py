#/ Name: Ratio
#/ Description: Ratio: U/Pb
#/ Version: 1.2
#/ Authors: A. Analyst
#/ Contact: analyst@mirelo.invalid
#/ References: None
#/ Type: DRS

def run():
    pass
