-- Loads the session make_session.lua saved, to see what Ardour says on the
-- way (tests/lv2/ardour_session.sh reads it). SESSION_DIR
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(os.getenv("SESSION_DIR"), "aurelune")
assert(s, "the session did not load")
local track = s:get_tracks():table()[1]
assert(track, "no track")
local ours = track:nth_plugin(1)
assert(not ours:isnil(), "the plug-in is gone")
print("plug-in loaded again: " .. ours:display_name())
close_session()
