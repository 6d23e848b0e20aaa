// Looks a printer up with the Qpi class: Lookup PRINTER [DRIVER].
// Prints the record's five strings, one a line. Exit status 0, 1 for no
// record (with the result's last error on standard error), 64 for bad
// arguments.
//   mcs -platform:x86 -out:Lookup.exe Qpi.cs Lookup.cs
static class Lookup
{
    static int Main(string[] args)
    {
        if (args.Length < 1 || args.Length > 2) {
            System.Console.Error.WriteLine("usage: Lookup PRINTER [DRIVER]");
            return 64;
        }
        string[] values = Qpi.Lookup(args[0], args.Length > 1 ? args[1] : null);
        if (values == null) {
            System.Console.Error.WriteLine("no record (last error " +
                System.Runtime.InteropServices.Marshal.GetLastWin32Error() + ")");
            return 1;
        }
        foreach (string value in values)
            System.Console.WriteLine(value);
        return 0;
    }
}
