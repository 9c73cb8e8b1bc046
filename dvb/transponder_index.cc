#include "dvb/transponder_index.h"

TransponderIndex::TransponderIndex(const std::vector<Transponder>& listed)
{
    for (const Transponder& transponder : listed)
    {
        add(transponder);
    }
}

TransponderIndex::Key TransponderIndex::make_key(fe_type_t type, const Transponder& transponder, int member)
{
    return Key(type, transponder.frontend_parameters.frequency, member, transponder.get_delivery_system(),
               transponder.get_stream());
}

bool TransponderIndex::contains(const Transponder& candidate) const
{
    for (fe_type_t type : types)
    {
        int member = 0;
        if (candidate.get_compared_member(type, member) &&
            keys.count(make_key(type, candidate, member)) > 0)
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
        keys.insert(make_key(transponder.frontend_type, transponder, member));
        types.insert(transponder.frontend_type);
    }
}
