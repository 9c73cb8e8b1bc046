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
    // Delivery system judged by, frequency, the member that system compares.
    typedef std::tuple<int, unsigned int, int> Key;

    std::set<Key> keys;
    std::set<fe_type_t> types;
};

#endif
