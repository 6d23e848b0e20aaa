// Looks a printer up with the Qpi class: Lookup PRINTER [DRIVER].
// Prints the record's five strings, one a line, and exits 0; exits 1 when
// no description file names the driver, 2 when the lookup fails (with the
// last error and the size the library reported on standard error), 64 for
// bad arguments.
//   mcs -platform:x86 -out:Lookup.exe Qpi.cs Lookup.cs
static class Lookup
{
    static int Main(string[] args)
    {
        if (args.Length < 1 || args.Length > 2) {
            System.Console.Error.WriteLine("usage: Lookup PRINTER [DRIVER]");
            return 64;
        }
        Qpi.Result r = Qpi.Lookup(args[0], args.Length > 1 ? args[1] : null);
        switch (r.Outcome) {
        case Qpi.Outcome.Record:
            foreach (string value in r.Values)
                System.Console.WriteLine(value);
            return 0;
        case Qpi.Outcome.NoMatch:
            System.Console.Error.WriteLine(
                "no description file names the driver");
            return 1;
        default:
            System.Console.Error.WriteLine("failed: last error " +
                r.LastError + ", size " + r.Needed);
            return 2;
        }
    }
}
