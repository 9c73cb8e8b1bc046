#ifndef QUIVA_CORE_I18N_H
#define QUIVA_CORE_I18N_H

// Every user-visible text goes through gettext in the "quiva" domain.
#include <glib/gi18n-lib.h>

#endif
