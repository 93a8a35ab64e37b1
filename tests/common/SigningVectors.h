// Two operator keys and signatures made with them (ECDSA P-256, SHA-256; r and s in
// base64, as the update server serves them), for the tests of every verifier. The
// private keys were thrown away: these can only be checked, never extended.
#pragma once

namespace quellox::vectors {

// Public keys as an operator's tools write them: base64 of the DER SubjectPublicKeyInfo.
inline constexpr const char* kKeyA =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEWCOo3uhiEg2hmxLJteB52RgH3qpth4ST6u7ilDV9oSeAuhwwfeXmkc72mVbf+"
    "jvzlRPKfOsJbyHBodLbUhOJFw==";
inline constexpr const char* kKeyB =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAELrC2rhD5VS4EiGZ0e8MBjLmrO1R5KaBFskSmVBeeIbiyCcVccH0neQNy1ukDRF1HbBwlpmhR2y7KbT"
    "TQEerq5A==";

// Databases as the program reads them, against an installed one of 160706.
inline constexpr const char* kNewer = "160801\nnew|c|2*2|x.exe|1|0|-5|12\n";
inline constexpr const char* kOlder = "160101\nolder|c|2*2|x.exe|1|0|-5|12\n";
inline constexpr const char* kAsOld = "160706\nsame|c|2*2|x.exe|1|0|-5|12\n";

inline constexpr const char* kNewerByA =
    "ZRrBwF/nNsOWWivjl97dtnlXMoNs0MlhvQzqYY52VblnUaxdbeihXEa9oAUNzFPdyNbITdK5QJi2SC5ajaW2CQ==";
inline constexpr const char* kNewerByB =
    "0eSUgebtBqXX1KrpvbdR/e8nqYXiUqhQ+OxR8Z4fVxzg86RGh8yZo2ccFXgF7XxqNj3TZbHpvK88s0g+01sQ3g==";
inline constexpr const char* kOlderByA =
    "UtWyetSymhsDGwT5uUwBsA4juxiPW8abDvfOu89G2ueG6kOSNjXEPchE7f09rMG/Pib5eLMuHUwRXUi0NhH7uw==";
inline constexpr const char* kAsOldByA =
    "1HXnTXDx2oxXreaDKek5aPAxqD9pmv/8Lw2y91t6CI+Nd2E6o86K2dAlk2k68Xh6BEOYy1OJNAemVVXRIOPEcA==";

}  // namespace quellox::vectors
