// The view modules of the main shell. Each module, when imported here, provides its
// views, dialog bodies and flows to the page core (see extensions.js); a view that no
// module provides yet shows its heading alone.
