-- Checks in Ardour that each of Brevonix 4's outputs reaches its own mixer channel, set up as the
-- README says: a MIDI track with 18 audio outputs and the instrument, the track's panner bypassed,
-- nine stereo buses "Output", "Track 1" … "Track 8" fed by the track's output pairs 1-2 … 17-18.
-- Run by scripts/ardour-outputs.sh through ardour7-lua (Dummy backend, no sound card). With the
-- transport rolling it solos each track in turn ("T<n> Solo") and prints the loudest level of every
-- bus and of every channel of the track; the wrapper judges them.
--
-- Environment: BREVONIX_ARDOUR_DIR (work folder; the session goes to "session"),
-- BREVONIX_ARDOUR_PANNER ("keep" leaves the track's panner in place, to show what it does),
-- BREVONIX_ARDOUR_SECONDS (listening time per track, default 4).

local dir = os.getenv("BREVONIX_ARDOUR_DIR")
local keepPanner = os.getenv("BREVONIX_ARDOUR_PANNER") == "keep"
local seconds = tonumber(os.getenv("BREVONIX_ARDOUR_SECONDS") or "4")
assert(dir ~= nil and dir ~= "", "BREVONIX_ARDOUR_DIR is not set")

-- Unbuffered, so that what was reached shows even when Ardour stops hard.
local function say(...)
  io.stderr:write(string.format(...) .. "\n")
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend (hide-dummy-backend?)")
local session = create_session(dir .. "/session", "outputs", 48000)
assert(session ~= nil, "could not create the session in " .. dir .. "/session")

-- Step 1 and 2: the track, MIDI in and 18 audio outputs, with the instrument.
local audio = ARDOUR.DataType("audio")
local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(audio, 18), false, ARDOUR.PluginInfo(), nil, nil, 1, "Drums",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track")
local track = tracks:front()

local plugin = ARDOUR.LuaAPI.new_plugin(session, "Brevonix 4", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "Ardour does not find the VST3 \"Brevonix 4\" (is it in ~/.vst3?)")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "could not add the plug-in")

local insert = plugin:to_insert()
local outputs = insert:natural_output_streams():n_audio()
local map = insert:output_map(0)
local pins = {}
for pin = 0, outputs - 1 do
  local port = map:get(audio, pin)
  pins[#pins + 1] = string.format("%d>%s", pin + 1, port < outputs and tostring(port + 1) or "-")
end
say("plug-in outputs %d, track outputs %d", outputs, track:n_outputs():n_audio())
say("output pins to track ports: %s", table.concat(pins, " "))

-- Step 3: the track's panner off. Ardour gives a track with more than two outputs a panner that
-- spreads every channel over several of its output ports.
if not keepPanner then
  track:panner_shell():set_bypassed(true)
end
say("track panner %s", track:panner_shell():bypassed() and "bypassed" or "in place")

-- Step 4 and 5: nine stereo buses, each fed by one output pair of the track and nothing else.
local names = { "Output" }
for t = 1, 8 do
  names[#names + 1] = "Track " .. t
end
local trackOut = track:output()
trackOut:disconnect_all(nil)
local buses = {}
for i, name in ipairs(names) do
  local made = session:new_audio_route(2, 2, nil, 1, name, ARDOUR.PresentationInfo.Flag.AudioBus,
    ARDOUR.PresentationInfo.max_order)
  assert(made:size() == 1, "could not add the bus " .. name)
  local bus = made:front()
  bus:input():disconnect_all(nil)
  for ch = 0, 1 do
    assert(trackOut:audio(2 * i - 2 + ch):connect(bus:input():audio(ch):name()) == 0, "connect failed")
  end
  buses[i] = bus
end

-- A host parameter by its name, as Ardour counts them (input controls only).
local instrument = insert:plugin(0)
local function parameter(name)
  local control = 0
  for p = 0, instrument:parameter_count() - 1 do
    if instrument:parameter_is_control(p) then
      if instrument:parameter_is_input(p) and instrument:parameter_label(p) == name then
        return control
      end
      control = control + 1
    end
  end
  error("the plug-in has no parameter \"" .. name .. "\"")
end
local function set(name, value)
  assert(ARDOUR.LuaAPI.set_processor_param(plugin, parameter(name), value), "could not set " .. name)
end
local function press(name)
  set(name, 1)
  sleep(1)
  set(name, 0)
end

-- The loudest level (dB) of each bus channel while listening, then of each of the track's own
-- channels (its meter: after the plug-in and the fader, before the panner; MIDI comes first).
local function listen()
  track:peak_meter():reset_max()
  for _, bus in ipairs(buses) do
    bus:peak_meter():reset_max()
  end
  sleep(seconds)
  local levels, own = {}, {}
  for _, bus in ipairs(buses) do
    for ch = 0, 1 do
      levels[#levels + 1] = bus:peak_meter():meter_level(ch, ARDOUR.MeterType.MeterMaxPeak)
    end
  end
  for ch = 1, 18 do
    own[#own + 1] = track:peak_meter():meter_level(ch, ARDOUR.MeterType.MeterMaxPeak)
  end
  return levels, own
end

local function shown(levels)
  local text = {}
  for _, level in ipairs(levels) do
    text[#text + 1] = string.format("%.1f", level)
  end
  return table.concat(text, " ")
end

-- Once the library has been read, a new pattern at the highest complexity, where the generator
-- leaves the fewest tracks empty; its samples load in the background.
sleep(2)
set("Complexity", 1)
press("Randomize All")
sleep(3)
session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(1)

-- Each track alone. A generated track may still hold no step: it gets new ones (a few times at
-- most) until it plays, so that every track is heard once.
for t = 1, 8 do
  set("T" .. t .. " Solo", 1)
  sleep(0.5)
  local levels, own = listen()
  local tries = 0
  while math.max(table.unpack(own)) < -60 and tries < 10 do
    press("Randomize T" .. t)
    sleep(2)
    levels, own = listen()
    tries = tries + 1
  end
  say("T%d: new patterns %d", t, tries)
  print(string.format("solo %d: %s", t, shown(levels)))
  print(string.format("track %d: %s", t, shown(own)))
  set("T" .. t .. " Solo", 0)
end
say("all tracks heard")
close_session()
