/* A program built against an installed r_ediv32: looks a driver up. */
#include <stdio.h>
#include <stdlib.h>

#include <r_ediv32.h>

int main(int argc, char **argv)
{
    QPI_DWORD needed = 0;
    if (argc != 3)
        return 64;
    /* A null buffer of size 0 asks only for the size; the second call's result alone decides the
       exit status. */
    QPI_GetInfo(argv[1], argv[2], 1, NULL, 0, &needed);
    unsigned char *buf = malloc(needed);
    int result = buf ? QPI_GetInfo(argv[1], argv[2], 1, buf, needed, &needed)
                     : QPI_FAILED;
    if (result == QPI_OK)
        printf("%s %s\n", ((QPI_INFO_1 *)buf)->pFileName,
               ((QPI_INFO_1 *)buf)->pRunEntry);
    /* Comes after the printing, which reads the record in place; free accepts a null buf. */
    free(buf);
    return result == QPI_OK ? 0 : 1;
}
