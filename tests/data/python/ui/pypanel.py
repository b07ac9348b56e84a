#/ Name: PyPanel
#/ Type: UI
