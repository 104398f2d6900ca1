-- What Ardour's own panner does to a track with 18 outputs, with no plug-in at all: an audio track
-- with 18 inputs and 18 outputs whose input 3 alone carries a sine (the Dummy backend's capture
-- port), its output pairs each read by a stereo bus. Run by scripts/ardour-outputs.sh with
-- BREVONIX_ARDOUR_PANNER=keep, once with the panner in place and once bypassed
-- (BREVONIX_ARDOUR_BYPASS=1); it prints the level of each channel of the track and of each port.

local dir = os.getenv("BREVONIX_ARDOUR_DIR")
local bypass = os.getenv("BREVONIX_ARDOUR_BYPASS") == "1"
assert(dir ~= nil and dir ~= "", "BREVONIX_ARDOUR_DIR is not set")

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend (hide-dummy-backend?)")
assert(AudioEngine:set_device_name("Sine Wave") == 0, "the Dummy backend has no sine input")
local session = create_session(dir .. "/panner-" .. (bypass and "bypassed" or "kept"), "panner", 48000)
assert(session ~= nil, "could not create the session in " .. dir)

local made = session:new_audio_track(18, 18, nil, 1, "Sine", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true)
assert(made:size() == 1, "no track")
local track = made:front()
track:input():disconnect_all(nil)
assert(track:input():audio(2):connect("system:capture_1") == 0, "no capture port")
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
if bypass then
  track:panner_shell():set_bypassed(true)
end

local trackOut = track:output()
trackOut:disconnect_all(nil)
local buses = {}
for i = 1, 9 do
  local bus = session:new_audio_route(2, 2, nil, 1, "Pair " .. i, ARDOUR.PresentationInfo.Flag.AudioBus,
    ARDOUR.PresentationInfo.max_order):front()
  bus:input():disconnect_all(nil)
  for ch = 0, 1 do
    assert(trackOut:audio(2 * i - 2 + ch):connect(bus:input():audio(ch):name()) == 0, "connect failed")
  end
  buses[i] = bus
end

sleep(1)
for _, bus in ipairs(buses) do
  bus:peak_meter():reset_max()
end
sleep(2)
local ports = {}
for _, bus in ipairs(buses) do
  for ch = 0, 1 do
    ports[#ports + 1] = string.format("%.0f", bus:peak_meter():meter_level(ch, ARDOUR.MeterType.MeterMaxPeak))
  end
end
print(string.format("no plug-in, sine on channel 3, panner %s: output ports 1-18 (dB): %s",
  bypass and "bypassed" or "in place", table.concat(ports, " ")))
close_session()
