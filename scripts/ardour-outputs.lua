-- Checks in Ardour that each of Brevonix 4's outputs reaches its own pair of a track's outputs.
-- Run by scripts/ardour-outputs.sh through ardour7-lua (Dummy backend, no sound card). It makes a
-- MIDI track with 18 audio outputs, adds the instrument, has it generate a pattern, turns "T4 Solo"
-- on, connects one output pair of the track alone to the master bus and exports it. The wrapper
-- runs it for each pair and reads the files.
--
-- Environment: BREVONIX_ARDOUR_DIR (work folder: the session goes to "session-<pair>", the file to
-- "export/pair-<pair>.wav"), BREVONIX_ARDOUR_PAIR (1..9), BREVONIX_ARDOUR_SECONDS (export length).

local dir = os.getenv("BREVONIX_ARDOUR_DIR")
local pair = tonumber(os.getenv("BREVONIX_ARDOUR_PAIR") or "")
local seconds = tonumber(os.getenv("BREVONIX_ARDOUR_SECONDS") or "4")
assert(dir ~= nil and dir ~= "", "BREVONIX_ARDOUR_DIR is not set")
assert(pair ~= nil and pair >= 1 and pair <= 9, "BREVONIX_ARDOUR_PAIR is not 1..9")

-- Unbuffered, so that what was reached shows even when Ardour stops hard.
local function say(...)
  io.stderr:write(string.format(...) .. "\n")
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend (hide-dummy-backend?)")
local session = create_session(dir .. "/session-" .. pair, "outputs", 48000)
assert(session ~= nil, "could not create the session in " .. dir .. "/session")

-- The track: MIDI in, nine stereo pairs out. Strict I/O off, so that its outputs stay as made.
local audio = ARDOUR.DataType("audio")
local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(audio, 18), false, ARDOUR.PluginInfo(), nil, nil, 1, "Drums",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track")
local track = tracks:front()

local plugin = ARDOUR.LuaAPI.new_plugin(session, "Brevonix 4", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "Ardour does not find the VST3 \"Brevonix 4\" (is it in ~/.vst3?)")
say("plug-in made")
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "could not add the plug-in")
say("plug-in added")

local insert = plugin:to_insert()
say("plug-in outputs %d, track outputs %d",
  insert:natural_output_streams():n_audio(), track:n_outputs():n_audio())
local map = insert:output_map(0)
local pins = {}
for pin = 0, insert:natural_output_streams():n_audio() - 1 do
  local port, valid = map:get(audio, pin)
  pins[#pins + 1] = valid and string.format("%d>%d", pin + 1, port + 1) or string.format("%d>-", pin + 1)
end
say("output pins to track ports: %s", table.concat(pins, " "))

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

-- Once the library has been read, a new pattern with sounds on every track; its samples load in
-- the background.
sleep(2)
set("Randomize All", 1)
sleep(1)
set("Randomize All", 0)
sleep(3)

-- "T4 Solo" on: the mix and "Track 4" carry track 4, every other output is silent.
set("T4 Solo", 1)

-- The pair connected alone to the master bus, and exported. One export per run: with a second
-- exporter in the same run Ardour 7.3 corrupts its heap, so the wrapper runs this once per pair.
local master = session:master_out():input()
local outputs = track:output()
outputs:disconnect_all(nil)
assert(outputs:audio(2 * pair - 2):connect(master:audio(0):name()) == 0, "connect failed")
assert(outputs:audio(2 * pair - 1):connect(master:audio(1):name()) == 0, "connect failed")
local export = session:simple_export()
export:set_folder(dir .. "/export")
export:set_name(string.format("pair-%d", pair))
export:set_range(0, math.floor(seconds * 48000))
assert(export:check_outputs() and export:run_export(), "export of pair " .. pair .. " failed")
say("pair %d (ports %d-%d) exported", pair, 2 * pair - 1, 2 * pair)
close_session()
