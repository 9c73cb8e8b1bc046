#include "dvb/section_parser.h"

#include "dvb/buffer.h"
#include "dvb/section_cursor.h"
#include "dvb/section_layout.h"

// EN 300 468, 5.2.3 (service description section) and 6.2.33 (service
// descriptor).
void SectionParser::parse_sdt(const Buffer& buffer, ServiceDescriptionSection& section)
{
    SectionCursor services = get_section_body(buffer, 11, "SDT");
    section.transport_stream_id = buffer.get_bits(3, 0, 16);
    while (!services.at_end())
    {
        Service service;
        service.id = services.get_bits(0, 0, 16);
        const unsigned int descriptors_loop_length = services.get_bits(3, 4, 12);
        services.advance(5, "service entry");
        SectionCursor descriptors = services.take(descriptors_loop_length, "descriptors_loop_length");
        for_each_descriptor(descriptors, [&](unsigned int tag, SectionCursor descriptor)
        {
            if (tag != 0x48)
            {
                return;
            }
            descriptor.advance(3, "service descriptor");
            descriptor.advance(decode_text(service.provider_name, descriptor), "service_provider_name");
            decode_text(service.name, descriptor);
        });
        section.services.push_back(service);
    }
}
