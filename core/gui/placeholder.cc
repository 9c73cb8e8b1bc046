// GTK-side pieces of the program core.
