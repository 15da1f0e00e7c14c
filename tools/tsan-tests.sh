#!/usr/bin/env bash
# Builds the tests with the thread sanitizer (in build-tsan/, or TAMBERON_TSAN_BUILD_DIR) and runs the
# tests of the code that threads share: the analysis, the group model and its stress tests, playback,
# the jobs, the thread pool and the instance channel, the workers, the workspace, the wave viewer and the
# main window's playback and commands. Exits non-zero when a build fails, a test fails or the sanitizer
# reports anything: a report ends the test's process at once with status 66.
# TAMBERON_JOBS sets the build and test parallelism (default: the number of cores). Arguments go to
# ctest after the selection (for example --timeout 600).
# tools/run-tests.sh calls it after the plain suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

build_dir="${TAMBERON_TSAN_BUILD_DIR:-build-tsan}"
jobs="${TAMBERON_JOBS:-$(nproc)}"

# The suites that start a thread, run a job or a worker, or drive the audio callback, by the folders
# they test (tests/Core/Analysis, Model, Playback, Jobs, Storage, System and Util, tests/Gui/Lists,
# Settings, Workers, Workspace, Viewer and Shell). A parameterised suite's name has its instance's
# prefix before a slash.
suites=(
  # Core/Analysis
  Analysis StemSynthesis TamberonNmf TamberonThreadTeam
  # Core/Model
  GroupFile GroupFileOpenCost GroupFileSafety GroupModel GroupQueries GroupThreads PlayedTrackChoice RecordSlots
  RecordSlotsAfterSorts Track
  # Core/Playback
  ClipFlag DeletionsWhilePlaying GroupPlayback PlaybackAllocations RingRig ScrollingBuffer SelectionRules
  SuppressionMeter SuppressionMeterTable VolumeLaw
  # Core/Jobs
  BadSamples CancelBetweenBlocks CompactionJob DamagedGroupFile ExportDepth ExportJobs ExportNaming
  GroupFileThroughALink ImportWorker KillDuringWrite MovedGroupFile ReadBack ReadOnlyFolder ReadOnlyGroupFile
  RefusedWrite SafeFileTransfer SaveFaults SaveJobs TrackCopy
  # Core/Storage, Core/System and Core/Util
  ScratchFolder InstanceChannel InstanceChannelPaths ProcessStarter ThreadPool WarningRegistryThreads
  # Gui/Lists, Gui/Settings and Gui/Workers
  GroupList ListDragAndDrop ListRows ListsScreenshot TrackList TrackListExport
  AudioPage TrackPicker TrackPickerWindow
  WorkerWindowLifetime WorkerWindows WorkspaceThreads
  # Gui/Workspace
  AlertDialogs AnalysisGate GroupThreadsWhilePlaying OpenGroupWorker TamberonDialogs WorkspaceAlreadyOpen
  WorkspaceClosing WorkspaceImport WorkspaceReports WorkspaceSelection WorkspaceSettings
  # Gui/Viewer
  PeakRebuild PeakRebuildEdges WaveViewerConversions WaveViewerData WaveViewerLayers WaveViewerMouse
  WaveViewerNormalise WaveViewerPainting WaveViewerPlayhead WaveViewerScreenshots WaveViewerSelection
  WaveViewerZoom
  # Gui/Shell: the main window with its audio callback, its pool and its workers (the suites of keys
  # typed into dialogs on a display of their own wait on the window manager's timing, and start no
  # threads of their own: they run in the plain build)
  ApplicationQuit CommandHandlers CommandsWhileADialogIsOpen ExportCommands MainComponent MainComponentCommands
  MainComponentHandlers MainComponentPlayback MainWindow MainWindowScale PlaybackAgreement QuitSignals
  SaveCommands SettingsAndDevice
)
selection="^([A-Za-z0-9_]+/)?($(IFS='|'; echo "${suites[*]}"))\\."
# The kill tests of the largest group files (the format's most tracks, metadata at its bound) write
# hundreds of megabytes in children that start no threads of ours; under the sanitizer they would take
# longer than a test may. They run in the plain build.
excluded="^KillDuringWrite\\.(ASaveOfAGroupAtTheTrackLimit|ASaveOfAGroupWithMetadataAtItsBound|AnImportIntoAGroupWithMetadataNearItsBound)"

# Every report ends the process that made it (the test, or a forked child, whose parent then fails)
# with status 66; the suppressions name only code outside this project.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/tools/sanitizers/tsan.supp:print_suppressions=0"

echo "== thread sanitizer (build folder $build_dir)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBERON_SANITIZE=thread -DTAMBERON_BUILD_BENCH=OFF
cmake --build "$build_dir" --target tamberon_tests -j "$jobs"

# The display must not reset when its last client leaves, or a test that connects then finds none.
(cd "$build_dir" && xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
   ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 1800 -R "$selection" -E "$excluded" "$@")
