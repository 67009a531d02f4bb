// libcalvix.so is made of the engine (and the control) linked whole; what
// it exports is decided by the export map generated from exports.txt.
