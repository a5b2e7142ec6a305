/*
 * Serves queued channel messages to the page: a request header gives the id, the queue gives up
 * the message, and the message's kind picks the form of the answer. The handler holds the channel
 * service by reference, so that service must outlive the group.
 */
#include "bridge/channels/channel_group.h"

#include "bridge/channels/channel.h"
#include "bridge/scheme_transport.h"

namespace orvelin::bridge {

std::unique_ptr<CommandGroup> make_channel_group(Channels& channels) {
    auto group = std::make_unique<CommandGroup>(std::string(kChannelGroupName));

    group->add("fetch", [&channels](Call& call) {
        auto header = call.headers.get(kChannelIdHeader);
        // A missing header and one that does not parse both end up as nullopt, which keeps id 0,
        // the first the queue hands out, distinct from no id.
        auto data_id = header ? parse_u32_decimal(*header) : std::nullopt;
        if (!data_id) {
            call.responder.fail("missing channel id header");
            return;
        }
        auto data = channels.take(*data_id);
        if (!data) {
            call.responder.fail("data not found");
            return;
        }
        if (data->kind == ChannelData::Kind::Json)
            call.responder.respond(Answer::json_text(std::move(data->data)));
        else
            call.responder.respond(Answer::bytes(std::move(data->data)));
    });

    return group;
}

}  // namespace orvelin::bridge
