// The source that the precompiled test framework header is made for; every
// test program reads that header (ZOQ_PCH).
