// The shared library is VeldraCore linked whole; its export map keeps the
// CL* entries and hides everything else, the linked helpers included.
