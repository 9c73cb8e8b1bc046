#ifndef QUIVA_PLAYER_DRIVER_LIST_H
#define QUIVA_PLAYER_DRIVER_LIST_H

// "quiva-player --list-drivers": the output drivers this libxine has, so
// that the GUI can offer them without linking libxine. Prints two lines on
// standard output, "video:" and "audio:", each followed by the driver ids,
// one blank before each, in libxine's order of preference.
void print_driver_list();

#endif
