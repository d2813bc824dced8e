-- A session of its own: one mono track, x42's test signal generator (pink
-- noise, so the track has sound without a region) and the Aurelune mono
-- plug-in after it; optionally the bypass ("Enabled") automated at the
-- points given; saved. Run by ardour7-lua (Ardour's headless Lua session
-- tool) from tests/lv2/ardour_session.sh, which reads what it prints.
--   SESSION_DIR  RATE  [BYPASS_POINTS "frame:value frame:value ..."]  [EXPORT_FRAMES]
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_buffer_size(1024)  -- the cycle the bypass edges are placed against
local dir = os.getenv("SESSION_DIR")
local s = create_session(dir, "aurelune", tonumber(os.getenv("RATE")))
assert(s, "no session")
local track = s:new_audio_track(1, 1, nil, 1, "programme", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true, false):front()
local generator = ARDOUR.LuaAPI.new_plugin(s, "http://gareus.org/oss/lv2/testsignal", ARDOUR.PluginType.LV2, "")
assert(not generator:isnil(), "no x42 test signal generator")
track:add_processor_by_index(generator, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param(generator, 0, 4)  -- pink noise
local ours = ARDOUR.LuaAPI.new_plugin(s, "https://aurelune.example/lv2/mono", ARDOUR.PluginType.LV2, "")
assert(not ours:isnil(), "Ardour did not load the plug-in")
track:add_processor_by_index(ours, 1, nil, true)
print("plug-in loaded: " .. ours:display_name())
print("plug-in latency: " .. ours:signal_latency())
print("track latency: " .. track:signal_latency())

local points = os.getenv("BYPASS_POINTS")
if points and points ~= "" then
  -- "Enabled" is port 72 of the mono plug-in.
  local enabled = ours:to_insert():to_automatable():automation_control(
      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 72), false)
  assert(not enabled:isnil(), "no automation control for the bypass")
  for when, value in string.gmatch(points, "(%d+):(%d)") do
    enabled:alist():add(Temporal.timepos_t(tonumber(when)), tonumber(value), false, true)
  end
  enabled:set_automation_state(ARDOUR.AutoState.Play)
end

local frames = tonumber(os.getenv("EXPORT_FRAMES") or "0")
if frames > 0 then
  -- One export a process: a second export in the same session crashes the
  -- tool (with other plug-ins as well).
  local export = s:simple_export()
  assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
  export:set_folder(dir)
  export:set_name("export")
  export:set_range(0, frames)
  assert(export:run_export(), "the export failed")
  print("exported")
end
s:save_state("", false, false, false, false, false)
print("saved")
close_session()
