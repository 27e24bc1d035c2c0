// Arrays from JScript: the frequency response of an RC low-pass filter,
// H = 1 / (1 + j omega R C), for a JScript array of frequencies in a few
// calls, and the roots of unity, whose sum is 0. The Calculator takes a
// JScript array wherever it takes an operand and gives back an array of the
// same length, which JScript reads with new VBArray(result).toArray().
//
//   wine cscript //nologo Filters.js                    (32-bit host)
//   /usr/lib/wine/wine64 cscript //nologo Filters.js    (64-bit host)
//
// Needs the server registered (regsvr32 ComplexMath.dll). Quits with 0 when
// every check holds, 1 when one fails, 2 when an unexpected error stopped the run.

function items(array) {
    return new VBArray(array).toArray();
}

function pad(text, width) {
    text = "" + text;
    while (text.length < width) text = " " + text;
    return text;
}

function main() {
    var calc = new ActiveXObject("ComplexMath.Calculator");
    var R = 1000, C = 1e-6;  // 1 kOhm, 1 uF: the corner at 1/(2 pi R C), about 159 Hz
    var frequencies = [10, 50, 159.15494309189535, 500, 1000, 10000];
    var denominators = [];
    for (var i = 0; i < frequencies.length; ++i) denominators.push(calc.Make(1, 2 * Math.PI * frequencies[i] * R * C));

    // The whole response in three calls.
    var response = calc.Reciprocal(denominators);
    var magnitude = items(calc.Abs(response));
    var phase = items(calc.Arg(response));
    var text = items(calc.Format(response, 4, "j"));

    WScript.Echo(pad("f / Hz", 10) + pad("H", 22) + pad("gain / dB", 12) + pad("phase / deg", 13));
    for (var i = 0; i < frequencies.length; ++i) {
        WScript.Echo(pad(Math.round(frequencies[i]), 10) + pad(text[i], 22) +
                     pad((20 * Math.log(magnitude[i]) / Math.LN10).toFixed(2), 12) +
                     pad((phase[i] * 180 / Math.PI).toFixed(1), 13));
    }
    var failures = 0;
    // At the corner the gain is 1/sqrt(2) and the phase -45 degrees.
    if (Math.abs(magnitude[2] - Math.SQRT1_2) > 1e-15 || Math.abs(phase[2] + Math.PI / 4) > 1e-15) ++failures;

    // The 8th roots of unity, e^(2 pi i k / 8), from one Exp of an array: their
    // sum is 0 but for the rounding of the roots themselves.
    var exponents = [];
    for (var k = 0; k < 8; ++k) exponents.push(calc.Make(0, 2 * Math.PI * k / 8));
    var roots = calc.Exp(exponents);
    var sum = calc.Sum(roots);
    WScript.Echo("the 8th roots of unity: " + items(calc.Format(roots, 3)).join(", "));
    WScript.Echo("their sum: " + calc.Format(sum, 3) + " (|sum| = " + calc.Abs(sum) + ")");
    if (calc.Abs(sum) > 1e-15) ++failures;
    // Their product is (-1)^(8+1) = -1.
    WScript.Echo("their product: " + calc.Format(calc.Product(roots), 12));
    if (Math.abs(calc.Product(roots).Re + 1) > 1e-14) ++failures;
    return failures;
}

try {
    var failures = main();
    WScript.Echo(failures === 0 ? "all 3 checks passed" : failures + " of 3 checks failed");
    WScript.Quit(failures === 0 ? 0 : 1);
} catch (e) {
    WScript.Echo("stopped by error " + e.number + ": " + e.message);
    WScript.Quit(2);
}
