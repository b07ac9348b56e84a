#pragma once

// Gives the whole program its look; the application object must exist.
void loadStyle();
