#include "pack_lz.h"

void lz_parse_optimal(MatchFinder* mf, const uint8_t* hist, uint32_t start, uint32_t end,
                      LzRing* ring, std::vector<LzToken>* out)
{
    lz_parse(mf, hist, start, end, 5, ring, out);
}
