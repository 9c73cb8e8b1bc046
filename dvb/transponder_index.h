#ifndef QUIVA_DVB_TRANSPONDER_INDEX_H
#define QUIVA_DVB_TRANSPONDER_INDEX_H

#include <set>
#include <tuple>
#include <vector>

#include "dvb/transponder.h"

// The transponders of a list, looked up by the same-transponder rule
// (judged by the delivery system of the listed entry) without walking the
// list, so that reading a long tuning file stays fast.
class TransponderIndex
{
public:
    explicit TransponderIndex(const std::vector<Transponder>& listed);

    // Whether some added transponder t satisfies candidate == t.
    bool contains(const Transponder& candidate) const;
    void add(const Transponder& transponder);

private:
    // Family judged by, frequency, the member that family compares,
    // delivery system, stream id.
    typedef std::tuple<int, unsigned int, int, int, unsigned int> Key;

    static Key make_key(fe_type_t type, const Transponder& transponder, int member);

    std::set<Key> keys;
    std::set<fe_type_t> types;
};

#endif
