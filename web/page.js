// The page around the program, built into dravenok.js ahead of the program's own code: the
// canvas laid out at a whole multiple of its pixels, the small font put into the program's
// file system before it starts, the adapter from the address (?adapter=ega), and a notice
// with the exit status once the program has ended.
const canvas = document.getElementById("screen");
const output = [];  // what the program wrote on stdout and stderr, for the notice

// The largest whole number of device pixels per screen pixel that fits the window.
function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(innerWidth * ratio / canvas.width, innerHeight * ratio / canvas.height)));
    canvas.style.width = canvas.width * scale / ratio + "px";
    canvas.style.height = canvas.height * scale / ratio + "px";
}

function showEnd(text) {
    document.getElementById("end-status").textContent = text;
    document.getElementById("end-output").textContent = output.join("\n");
    document.getElementById("end").hidden = false;
    document.getElementById("again").focus();
}

Module.canvas = canvas;
Module.layOut = layOut;
Module.noInitialRun = true;
Module.print = Module.printErr = line => {
    output.push(line);
    console.log(line);
};
Module.preRun = [() => {
    const adapter = new URLSearchParams(location.search).get("adapter");
    if (adapter !== null) ENV.DRAVENOK_ADAPTER = adapter;
    addRunDependency("small.fnt");
    fetch("small.fnt")
        .then(response => response.ok ? response.arrayBuffer() : Promise.reject(response.status))
        .then(data => FS.writeFile("small.fnt", new Uint8Array(data)))
        .catch(() => {})  // without its file the graphics layer draws the texts in its 8x8 font
        .finally(() => removeRunDependency("small.fnt"));
}];
// main runs through ccall because only ccall's promise still has its status after Asyncify
// has suspended it.
Module.onRuntimeInitialized = () => {
    ccall("main", "number", [], [], {async: true}).then(
        status => showEnd("The program ended with exit status " + status + "."),
        error => showEnd("The program stopped: " + error));
};
addEventListener("resize", layOut);
layOut();
canvas.focus();
document.getElementById("again").onclick = () => location.reload();

// Record: the program records the screen at its key waits until the next press, which hands
// the GIF over as a download. The press wakes the key wait, where the recorder runs.
const record = document.getElementById("record");
record.onclick = () => {
    Module.recordAsked = true;
    const wake = Module.wakeProgram;
    Module.wakeProgram = null;
    if (wake) wake();
    canvas.focus();
};
Module.showRecording = on => { record.textContent = on ? "Stop recording" : "Record"; };
