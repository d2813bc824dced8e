# An internet radio station through Aurelune: Liquidsoap plays a playlist
# through the stereo LV2 plug-in (by way of FFmpeg's lv2 filter) and sends
# the processed sound to an Icecast server as MP3.
#
#   liquidsoap lv2/liquidsoap/aurelune-radio.liq
#
# Everything is set from the environment (defaults in brackets):
#   AURELUNE_PLAYLIST   playlist file or folder of music [playlist.m3u]
#   AURELUNE_CONTROLS   the plug-in's controls, ffmpeg's way: "pre_amplifier=1.2|stereo_enabled=0"
#                       (a port not named keeps its default) [none]
#   ICECAST_HOST ICECAST_PORT ICECAST_PASSWORD ICECAST_MOUNT
#                       [127.0.0.1, 8000, hackme, aurelune.mp3]
#   AURELUNE_BITRATE    MP3 bitrate in kbit/s [192]
# The plug-in must be where LV2 hosts look (~/.lv2, /usr/lib/lv2, or LV2_PATH).

def env(name, default) =
  getenv(default=default, name)
end

settings.log.stdout.set(true)
settings.log.file.set(false)
settings.frame.audio.samplerate.set(44100)

music = playlist(mode="normal", reload_mode="watch", env("AURELUNE_PLAYLIST", "playlist.m3u"))
# Silence rather than nothing while the playlist is empty or between files.
music = mksafe(music)

# The sound processor as an FFmpeg filter graph. FFmpeg's filters take raw
# FFmpeg frames, not Liquidsoap's own audio: the source is encoded to raw
# frames first and decoded back after, or every filter of the graph fails.
def aurelune(s) =
  # The player's 16 bits, clipped and dithered, for the encoder, unless the
  # controls name another output stage (a later value wins).
  controls = env("AURELUNE_CONTROLS", "")
  controls = if controls == "" then "output_stage=0" else "output_stage=0|" ^ controls end
  # FFmpeg reads the filter's options as text split at colons: the
  # address's own colon is escaped.
  uri = "https\\://aurelune.example/lv2/stereo"
  def graph(g) =
    a = ffmpeg.filter.audio.input(g, ffmpeg.raw.encode.audio(%ffmpeg(%audio.raw), s))
    a = ffmpeg.filter.lv2(g, p=uri, c=controls, [a], [])
    ffmpeg.filter.audio.output(g, a)
  end
  ffmpeg.raw.decode.audio(ffmpeg.filter.create(graph))
end

output.icecast(
  %mp3(bitrate=int_of_string(env("AURELUNE_BITRATE", "192")), samplerate=44100, stereo=true),
  host=env("ICECAST_HOST", "127.0.0.1"),
  port=int_of_string(env("ICECAST_PORT", "8000")),
  password=env("ICECAST_PASSWORD", "hackme"),
  mount=env("ICECAST_MOUNT", "aurelune.mp3"),
  name="Aurelune",
  description="Processed by Aurelune",
  mksafe(aurelune(music)))
