#pragma once

// Registers the program's built-in resources (icons, logo, style file, font, reference materials, pictures)
// with the toolkit; they live in a static library, so nothing else pulls them in. Later calls change nothing.
void initAppResources();
