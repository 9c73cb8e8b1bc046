#include "dvb/transponder_index.h"

TransponderIndex::TransponderIndex(const std::vector<Transponder>& listed)
{
    for (const Transponder& transponder : listed)
    {
        add(transponder);
    }
}

bool TransponderIndex::contains(const Transponder& candidate) const
{
    for (fe_type_t type : types)
    {
        int member = 0;
        if (candidate.get_compared_member(type, member) &&
            keys.count(Key(type, candidate.frontend_parameters.frequency, member)) > 0)
        {
            return true;
        }
    }
    return false;
}

void TransponderIndex::add(const Transponder& transponder)
{
    int member = 0;
    if (transponder.get_compared_member(transponder.frontend_type, member))
    {
        keys.insert(Key(transponder.frontend_type, transponder.frontend_parameters.frequency, member));
        types.insert(transponder.frontend_type);
    }
}
