/*
 * Builds the client through which Playback drives a transcript audio player, with one lambda for
 * each command.
 */
#include "PlaybackPlayerClient.h"

#include "SorvelMeetings/MeetingTranscriptAudioPlayer.h"

namespace sorvel::proto {

PlaybackPlayerClient
PlaybackPlayerClient::live(std::shared_ptr<meetings::MeetingTranscriptAudioPlayer> player) {
    PlaybackPlayerClient client;
    client.load = [player](const QString& url) { player->load(url); };
    client.unload = [player] { player->unload(); };
    client.toggle = [player] { player->toggle(); };
    client.seek = [player](double seconds) { player->seek(seconds); };
    client.playTurn = [player](double seconds) { player->playTurn(seconds); };
    client.playPreview = [player](double seconds) { player->playPreview(seconds, previewLength); };
    client.pause = [player] { player->pause(); };
    client.setRate = [player](float rate) { player->setRate(rate); };
    // The values fill the snapshot by position, so the getters must stay in the order of its
    // fields.
    client.snapshot = [player] {
        return PlaybackPlayerSnapshot{player->isAvailable(), player->isOpening(), player->isPlaying(),
                                      player->currentTime(), player->duration()};
    };
    // Assigning over onChange drops the callback set before; copies of one client share the player
    // and therefore this one slot.
    client.observe = [player](std::function<void()> changed) { player->onChange = std::move(changed); };
    return client;
}

} // namespace sorvel::proto
