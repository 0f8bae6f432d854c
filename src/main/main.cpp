// Zarem entry point: everything happens in the start-up sequence.
#include "ui/app/startup.h"

int main(int argc, char** argv) { return zarem::app::run_zarem(argc, argv); }
